-- No runtime-error alert: the game keeps running after the error, so what
-- the log does with it next shows.
application = { showRuntimeErrors = false }
