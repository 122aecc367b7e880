-- Without a web engine there is no web view and no popup.
print("newWebView", native.newWebView(50, 50, 100, 100))
native.showWebPopup("http://example.test/")
print("cancelWebPopup", native.cancelWebPopup())
