return require("logscene")("sceneB")
