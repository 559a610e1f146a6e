# gui-probe script for scripts/screenshot.sh: confirms the sort keys, opens the
# first chart that has its traces, shows it in Overlay and fits it.
import time

click(find(name="Ok", role="push button", timeout=60))
tree = find(name="Charts", timeout=120)
mouse_click(tree)
time.sleep(1)
# Down the first groups to a chart.
for _ in range(4):
    key("Right")
    time.sleep(0.3)
    key("Down")
    time.sleep(0.3)
time.sleep(2)
key("ctrl+2")   # Overlay: the front with the integration traces
time.sleep(2)
key("ctrl+9")   # Fit
time.sleep(3)
