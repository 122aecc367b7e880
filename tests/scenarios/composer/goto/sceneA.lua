return require("logscene")("sceneA")
