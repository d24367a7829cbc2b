L = "from lib"
