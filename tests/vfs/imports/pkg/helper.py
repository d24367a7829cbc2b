H = "helper of " + __name__
