from fastapi import FastAPI

from .routes import router

app = FastAPI(title="Orders")
app.include_router(router)


@app.get("/health")
def health() -> dict[str, str]:
    return {"status": "ok"}
