-- A first run stores a score and says so, then keeps running until it is
-- killed; a later run prints what it finds.
local score = system.getPreference("app", "score", "number")
if score then
    print("found score", score)
else
    print("stored", system.setPreferences("app", { score = 42 }))
    print("saved")
end
