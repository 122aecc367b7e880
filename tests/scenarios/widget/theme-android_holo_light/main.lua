-- Every control in the "widget_theme_android_holo_light" theme.
THEME = "widget_theme_android_holo_light"
require("gallery")
