import supervisor
try:
    supervisor.set_next_code_file("missing.py")
except ValueError as e:
    print("ValueError", e)
try:
    supervisor.set_next_code_file("next_code_file.py", working_directory="/nope")
except ValueError as e:
    print("ValueError", e)
try:
    supervisor.set_next_code_file("next_code_file.py", working_directory=5)
except TypeError as e:
    print("TypeError", e)
print(supervisor.set_next_code_file("next_code_file.py", sticky_on_success=True))
print(supervisor.set_next_code_file(None))
