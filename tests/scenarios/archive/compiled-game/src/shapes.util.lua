local M = {}
function M.area(w, h)
    return w * h
end
function M.fail()
    error("no shape")
end
return M
