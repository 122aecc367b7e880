return "never loaded: its record is cut short"
