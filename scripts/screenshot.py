# gui-probe script for scripts/screenshot.sh: confirms the sort keys, opens a
# chart with its traces (Overlay) and fits it into the maximised viewer.
import time

find(name="Ok", role="push button", timeout=30)
click(find(name="Ok", role="push button"))
tree = find(name="Charts", timeout=60)
# The first chart of the tree: open the groups down to it.
wait_for(lambda: find_all(role="tree item", root=tree), timeout=30)
for _ in range(6):
    key("Right")
    key("Down")
time.sleep(2)
key("ctrl+2")   # Overlay: the front with the integration traces
time.sleep(1)
key("ctrl+9")   # Fit
time.sleep(3)
