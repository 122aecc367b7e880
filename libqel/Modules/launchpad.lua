-- Launch analytics: this host reports nothing.
KorvelLaunchAnalytics = {
    launchAnalytics = function()
        return "none"
    end,
}
return KorvelLaunchAnalytics
