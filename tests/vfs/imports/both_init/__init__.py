WHICH = "both_init package"
