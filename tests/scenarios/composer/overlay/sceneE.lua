return require("logscene")("sceneE")
