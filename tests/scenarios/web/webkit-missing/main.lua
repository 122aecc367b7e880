-- WebKitGTK asked for but not loadable: no web view and no popup, each with
-- the same warning as on a machine with no web engine at all.
print("newWebView", native.newWebView(50, 50, 100, 100))
native.showWebPopup("http://example.test/")
print("cancelWebPopup", native.cancelWebPopup())
