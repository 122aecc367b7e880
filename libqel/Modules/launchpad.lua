-- Launch analytics are not collected on this platform; the answer says so.
KorvelLaunchAnalytics = {}

function KorvelLaunchAnalytics.launchAnalytics()
	return "none"
end

return KorvelLaunchAnalytics
