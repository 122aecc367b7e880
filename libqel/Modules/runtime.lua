-- Support code run by the display's initialisation.

-- Turns config.lua's imageSuffix table ({ ["@2x"] = 2, ... }) into records
-- ordered by ascending scale, so the display can pick the first that fits.
function _createImageSuffixTable(suffixes)
	local result = {}
	if type(suffixes) == "table" then
		for suffix, scale in pairs(suffixes) do
			-- (a NaN scale would break the sort)
			if type(suffix) == "string" and type(scale) == "number" and scale == scale then
				result[#result + 1] = { suffix = suffix, scale = scale }
			end
		end
	end
	if #result == 0 then
		return nil
	end
	table.sort(result, function(a, b)
		return a.scale < b.scale
	end)
	return result
end
