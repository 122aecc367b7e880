-- A mistyped key is ignored with a warning naming it; the others count (here
-- the landscape orientation), and a number where a string is usual is kept.
print("launch", display.contentWidth, display.contentHeight)
