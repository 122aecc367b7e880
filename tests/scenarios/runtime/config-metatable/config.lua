-- Reading these tables through their metatables would stop or hang the
-- engine: it reads what the tables hold.
local content = { width = 200, height = 300 }
setmetatable(content, { __index = function() while true do end end })
application = setmetatable({ content = content }, {
	__index = function(_, key)
		error("no " .. key)
	end,
})
