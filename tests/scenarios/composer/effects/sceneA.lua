return require("scene")("A", { 0.8, 0.3, 0.2 })
