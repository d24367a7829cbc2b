-- Floating-point arithmetic: the spectral norm of an infinite matrix.
local function eval_a(i, j) return 1.0 / ((i + j) * (i + j + 1) // 2 + i + 1) end
local function a_times_u(u, n)
  local v = {}
  for i = 0, n - 1 do
    local s = 0.0
    for j = 0, n - 1 do s = s + eval_a(i, j) * u[j + 1] end
    v[i + 1] = s
  end
  return v
end
local function at_times_u(u, n)
  local v = {}
  for i = 0, n - 1 do
    local s = 0.0
    for j = 0, n - 1 do s = s + eval_a(j, i) * u[j + 1] end
    v[i + 1] = s
  end
  return v
end
local N = 300
local u, v = {}, nil
for i = 1, N do u[i] = 1.0 end
for _ = 1, 10 do
  v = at_times_u(a_times_u(u, N), N)
  u = at_times_u(a_times_u(v, N), N)
end
local vbv, vv = 0.0, 0.0
for i = 1, N do vbv = vbv + u[i] * v[i]; vv = vv + v[i] * v[i] end
print(string.format("%.6f", (vbv / vv) ^ 0.5))
