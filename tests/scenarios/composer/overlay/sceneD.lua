return require("logscene")("sceneD")
