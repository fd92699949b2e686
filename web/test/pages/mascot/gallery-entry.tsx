// Puts a gallery of buddies on the page for the sprite test; never shipped.
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import type { MascotStyle } from "../../../src/shared/ipc/types";
import type { PoseName } from "../../../src/shared/mascot/art";
import { MascotSprite, MascotZoom } from "../../../src/shared/mascot/MascotSprite";
import { PipBar, type PipMode } from "../../../src/shared/mascot/PipBar";
import type { PlayingMove } from "../../../src/shared/mascot/moves/types";

export type SpriteCase = {
  id: string;
  theme: string;
  look: MascotStyle;
  pose: PoseName;
  silhouette?: boolean;
  polishing?: boolean;
  move?: PlayingMove;
  level?: number;
};
export type PipCase = { id: string; theme: string; mode: PipMode; on?: number; pending?: number; pop?: number };

function Gallery({ sprites, pips }: { sprites: SpriteCase[]; pips: PipCase[] }) {
  return (
    <MascotZoom.Provider value={1.3}>
      {sprites.map(({ id, theme, ...props }) => (
        <div key={id} id={id} data-mascot={theme}>
          <MascotSprite theme={theme} {...props} />
        </div>
      ))}
      {pips.map(({ id, theme, ...props }) => (
        <div key={id} id={id} data-mascot={theme}>
          <PipBar theme={theme} {...props} />
        </div>
      ))}
    </MascotZoom.Provider>
  );
}

(window as unknown as { __drawMascots: (sprites: SpriteCase[], pips: PipCase[]) => void }).__drawMascots = (sprites, pips) => {
  const host = document.createElement("div");
  host.id = "gallery";
  document.body.append(host);
  // Drawn and its effects run before the call returns, so a test's clock starts after them.
  const root = createRoot(host);
  flushSync(() => root.render(<Gallery sprites={sprites} pips={pips} />));
};
