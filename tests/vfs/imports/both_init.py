WHICH = "both_init.py"
