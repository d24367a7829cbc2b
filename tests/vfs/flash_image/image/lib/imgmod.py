VALUE = "module on the image"
