return require("scene")("B", { 0.2, 0.4, 0.8 })
