import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "../../assets/shared.css";
import "../../assets/main.css";
import { startLanguage } from "../shared/i18n";
import { startPageRest } from "../shared/rest";
import { platform } from "../shared/services/os";
import { startTheme } from "../shared/theme";
import { App } from "./App";

startPageRest();
startLanguage();
document.documentElement.dataset.platform = platform();
startTheme();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
