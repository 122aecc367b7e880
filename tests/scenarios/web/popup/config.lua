-- No runtime-error alert: the game goes on after the listener that fails.
application = { showRuntimeErrors = false }
