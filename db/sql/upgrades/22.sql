ALTER TABLE pers ADD CONSTRAINT FK_pers_pers_categorias FOREIGN KEY (codcategoria) REFERENCES pers_categorias (codcategoria) ON UPDATE CASCADE ON DELETE CASCADE;
