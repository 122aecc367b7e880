return require("logscene")("overlayC")
