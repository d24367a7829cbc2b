S = "source wins"
