return require("scene")("C", { 0.2, 0.7, 0.3 })
