-- Joints of each kind, their keys in content units and degrees, and how they end.
local physics = require("physics")
physics.start()
physics.setGravity(0, 0)

local function body(x, y, kind)
  local o = display.newRect(x, y, 20, 20)
  physics.addBody(o, kind or "dynamic", {density = 1})
  return o
end
local function f(...) local t = {} for i, v in ipairs({...}) do t[i] = string.format("%.2f", v) end return table.concat(t, " ") end

local anchor = body(160, 100, "static")
local a, b = body(100, 200), body(220, 200)

local pivot = physics.newJoint("pivot", anchor, a, 160, 100)
pivot.motorSpeed = 90
pivot.isMotorEnabled = true
pivot.maxMotorTorque = 50
print("pivot", f(pivot.motorSpeed), pivot.isMotorEnabled, pivot.maxMotorTorque, f(pivot:getAnchorA()))
pivot:setRotationLimits(45, -45)
print("pivot limits", f(pivot:getRotationLimits()))

local piston = physics.newJoint("piston", anchor, b, 220, 200, 0, 5)
piston:setLimits(50, -50)
print("piston limits", f(piston:getLimits()), "axis", f(piston:getLocalAxisA()))

local c, d = body(40, 300), body(280, 300)
local wheel = physics.newJoint("wheel", c, d, 40, 300, 30, 0)
print("wheel axis", f(wheel:getLocalAxisA()), "spring", f(wheel.springFrequency, wheel.springDampingRatio))
wheel.maxMotorTorque = 7
wheel.motorTorque = 99
print("wheel torque", wheel.motorTorque, wheel.maxMotorTorque)
local wheel2 = physics.newJoint("wheel", c, d, 40, 300, 60, 0)
local wheel3 = physics.newJoint("wheel", c, d, 40, 300, 60, 0, true)
print("wheel axes", f(wheel2:getLocalAxisA()), f(wheel3:getLocalAxisA()))

local heavy = display.newRect(160, 400, 30, 30)
physics.addBody(heavy, {density = 2 / (1 * 1)}) -- 1 m x 1 m: 2 kg
local touch = physics.newJoint("touch", heavy, 160, 400)
print("touch", f(heavy.mass, touch.maxForce, touch.frequency, touch.dampingRatio), f(touch:getTarget()))

local e, g = body(10, 20), body(100, 20)
local rope = physics.newJoint("rope", e, g, 5, 0, -5, 0)
print("rope", f(rope.maxLength), rope.length)
local dist = physics.newJoint("distance", e, g, 10, 20, 100, 20)
print("distance", f(dist.length), dist.frequency)
dist.frequency = 3
print("distance spring", dist.frequency)
local pulley = physics.newJoint("pulley", c, d, 40, 250, 280, 250, 40, 300, 280, 300)
print("pulley", pulley.ratio, f(pulley.length1, pulley.length2), pulley.isCollideConnected)
local weld = physics.newJoint("weld", a, b, 160, 200)
local friction = physics.newJoint("friction", a, b, 160, 200)
friction.maxForce = 3
print("weld", f(weld.referenceAngle), "friction", friction.maxForce, friction.maxTorque)

local p1 = physics.newJoint("pivot", anchor, e, 10, 20)
local p2 = physics.newJoint("pivot", anchor, g, 100, 20)
local gear = physics.newJoint("gear", e, g, p1, p2, 2)
print("gear", gear.ratio, gear.joint1 == p1, gear.joint2 == p2)
print("gear of a non-joint", pcall(physics.newJoint, "gear", e, g, p1, {}, 1))

-- refusals
print(physics.newJoint("spring", a, b))
print(physics.newJoint("pivot", a, a, 0, 0))
print(physics.newJoint("pivot", a, display.newRect(0, 0, 5, 5), 0, 0))
print(pcall(physics.newJoint, 5, a, b))

-- removal: inert at once, gone after the next step; a removed coupled joint
-- takes its gear with it
pivot:removeSelf()
print("removed", pivot.isActive, pivot.motorSpeed, pivot.getAnchorA)
p1:removeSelf()
local frame = 0
Runtime:addEventListener("enterFrame", function()
  frame = frame + 1
  if frame == 2 then
    print("gear after its joint went", gear.ratio)
    physics.removeBody(b) -- the piston goes with the body
  elseif frame == 3 then
    print("piston after its body went", piston.isActive, piston.getLimits)
    print("stop", physics.stop())
    print("joints after stop", wheel.isActive, rope.maxLength)
  end
end)
