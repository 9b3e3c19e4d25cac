def f[T: int](x: T) -> "FastAPI":
    match x:
        case [1, *rest] if rest: return f"{x!r:>{10}}"
    return FastAPI()
app = f(1)
