P = "package on the image"
