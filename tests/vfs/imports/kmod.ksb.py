K = "compiled"; print("ksb module", __name__)
