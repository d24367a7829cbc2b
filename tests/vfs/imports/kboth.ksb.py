S = "ksb lost"
