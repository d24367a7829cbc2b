print("ksb package init"); KP = 1
