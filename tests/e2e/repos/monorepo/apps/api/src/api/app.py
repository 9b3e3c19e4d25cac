from fastapi import FastAPI


def build():
    return FastAPI()


api = FastAPI(title="ACME API")
