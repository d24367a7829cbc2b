print("pkg init:", __name__); from . import helper; NAME = "pkg"
