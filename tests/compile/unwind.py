for i in x:
  try: break
  finally: pass
