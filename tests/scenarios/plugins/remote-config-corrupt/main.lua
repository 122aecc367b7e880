local rc = require("plugin.firebaseremoteconfig")
rc.init()
timer.performWithDelay(1, function() print("after", rc.getNumber("lives"), rc.getString("title")) end)
