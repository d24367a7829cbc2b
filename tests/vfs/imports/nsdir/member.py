N = "namespace member"
