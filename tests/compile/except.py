try: f()
except: raise
raise x from y
