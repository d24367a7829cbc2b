-- Allocation churn through the collector: build and walk binary trees.
local function make_tree(depth)
  if depth == 0 then return {false, false} end
  depth = depth - 1
  return {make_tree(depth), make_tree(depth)}
end
local function check_tree(node)
  if not node[1] then return 1 end
  return 1 + check_tree(node[1]) + check_tree(node[2])
end
local MIN_DEPTH, MAX_DEPTH, REPEAT = 4, 12, 8
local stretch = MAX_DEPTH + 1
print(string.format("stretch tree of depth %d\t check: %d", stretch, check_tree(make_tree(stretch))))
local long_lived = make_tree(MAX_DEPTH)
for d = MIN_DEPTH, MAX_DEPTH, 2 do
  local iterations = 2 ^ (MAX_DEPTH - d + MIN_DEPTH) // 1
  local check = 0
  for _ = 1, iterations * REPEAT do check = check + check_tree(make_tree(d)) end
  print(string.format("%d\t trees of depth %d\t check: %d", iterations * REPEAT, d, check))
end
print(string.format("long lived tree of depth %d\t check: %d", MAX_DEPTH, check_tree(long_lived)))
