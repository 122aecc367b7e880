local util = {}
function util.twice(n) return 2 * n end
return util
