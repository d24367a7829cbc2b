M = "inner.mod"
