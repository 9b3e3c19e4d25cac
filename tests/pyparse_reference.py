"""Reference module summary computed with CPython's own ast module: the
oracle the C++ module scan is compared with."""
import ast


def _refers(node, cls, aliases, package_aliases):
    if isinstance(node, ast.Name):
        return node.id in aliases
    if isinstance(node, ast.Attribute) and node.attr == cls:
        return isinstance(node.value, ast.Name) and node.value.id in package_aliases
    return False


def summarise(tree):
    """Summary of a parsed module as a dict shaped like pyparse_tool's output
    (without syntax errors)."""
    fastapi, router, package = set(), set(), set()
    names = set()
    from_imports = []
    body = tree.body
    for s in body:
        if isinstance(s, ast.Import):
            for a in s.names:
                bound = a.asname or a.name
                names.add(bound)
                if a.name == "fastapi":
                    package.add(bound)
        elif isinstance(s, ast.ImportFrom):
            for a in s.names:
                bound = a.asname or a.name
                names.add(bound)
                if s.level == 0 and s.module == "fastapi":
                    if a.name == "APIRouter":
                        router.add(bound)
                    if a.name == "FastAPI":
                        fastapi.add(bound)
                if s.level <= 1 and a.name != "*":
                    from_imports.append([bound, s.module or "", a.name, s.level])

    def is_fastapi(n):
        return _refers(n, "FastAPI", fastapi, package)

    factories = []
    for s in body:
        if isinstance(s, (ast.FunctionDef, ast.AsyncFunctionDef)):
            names.add(s.name)
            if (s.returns is not None and is_fastapi(s.returns)) or any(
                isinstance(r, ast.Return) and isinstance(r.value, ast.Call) and is_fastapi(r.value.func)
                for r in s.body
            ):
                factories.append(s.name)
    factory_names = set(factories)
    instances = []
    router_used = False

    def classify(target, value):
        nonlocal router_used
        if not isinstance(target, ast.Name) or not isinstance(value, ast.Call):
            return
        if is_fastapi(value.func):
            instances.append(target.id)
        elif _refers(value.func, "APIRouter", router, package):
            router_used = True
        elif isinstance(value.func, ast.Name) and value.func.id in factory_names:
            instances.append(target.id)

    for s in body:
        if isinstance(s, ast.Assign):
            for t in s.targets:
                if isinstance(t, ast.Name):
                    names.add(t.id)
                classify(t, s.value)
        elif isinstance(s, ast.AnnAssign):
            if isinstance(s.target, ast.Name):
                names.add(s.target.id)
            if s.value is not None:
                classify(s.target, s.value)
    if router:
        router_used = True

    def collect(stmts):
        for s in stmts:
            if isinstance(s, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
                names.add(s.name)
            elif isinstance(s, ast.Assign):
                names.update(t.id for t in s.targets if isinstance(t, ast.Name))
            elif isinstance(s, ast.AnnAssign):
                if isinstance(s.target, ast.Name):
                    names.add(s.target.id)
            elif isinstance(s, ast.Import):
                names.update(a.asname or a.name.split(".")[0] for a in s.names)
            elif isinstance(s, ast.ImportFrom):
                names.update(a.asname or a.name for a in s.names if a.asname or a.name != "*")
            elif isinstance(s, ast.If):
                collect(s.body)
                collect(s.orelse)
            elif isinstance(s, (ast.Try, ast.TryStar)):
                collect(s.body)
                for h in s.handlers:
                    collect(h.body)
                collect(s.orelse)
                collect(s.finalbody)

    collect(body)
    return {
        "instance_bindings": instances,
        "factory_functions": factories,
        "from_imports": from_imports,
        "module_names": sorted(names, key=lambda n: n.encode()),
        "router_used": router_used,
    }
