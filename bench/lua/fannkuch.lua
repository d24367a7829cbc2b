-- Permutations with prefix reversal: the fannkuch-redux benchmark.
local function fannkuch(n)
  local max_flips, sign, checksum = 0, true, 0
  local perm1, count = {}, {}
  for i = 0, n - 1 do perm1[i] = i; count[i] = i end
  local perm = {}
  while true do
    local k = perm1[0]
    if k ~= 0 then
      for i = 0, n - 1 do perm[i] = perm1[i] end
      local flips = 1
      local kk = perm[k]
      while kk ~= 0 do
        local i, j = 0, k
        while i < j do perm[i], perm[j] = perm[j], perm[i]; i = i + 1; j = j - 1 end
        flips = flips + 1
        k = kk
        kk = perm[kk]
      end
      if max_flips < flips then max_flips = flips end
      checksum = checksum + (sign and flips or -flips)
    end
    if sign then
      perm1[0], perm1[1] = perm1[1], perm1[0]
      sign = false
    else
      perm1[1], perm1[2] = perm1[2], perm1[1]
      sign = true
      local r = 2
      local done = false
      while true do
        if r >= n - 1 then
          r = n - 1
          if count[r] == 0 then return checksum, max_flips end
          break
        end
        if count[r] ~= 0 then break end
        count[r] = r
        local p0 = perm1[0]
        for i = 0, r do perm1[i] = perm1[i + 1] end
        perm1[r + 1] = p0
        r = r + 1
      end
      count[r] = count[r] - 1
    end
  end
end
local checksum, flips
for _ = 1, 2 do checksum, flips = fannkuch(9) end
print(checksum)
print("Pfannkuchen(9) = " .. flips)
