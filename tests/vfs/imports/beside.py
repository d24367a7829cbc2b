print("beside loaded:", __name__); VALUE = 1
